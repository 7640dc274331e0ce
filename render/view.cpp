// Looking around the tree: turning, zooming, panning and fitting the view of the drawing window.
#include "render/render.h"

void fit_view() {}
