// Saving the current tree from the drawing window: the picture and the model, reported on the status line.
#include "panel/panel.h"

void save_tree() {}
