// Regrowing the last tree with the current values, and live regrowing while values change.
#include "panel/panel.h"

void regrow_tree() {}
void toggle_live_regrow() {}
