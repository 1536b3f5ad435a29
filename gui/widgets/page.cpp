// TPage: the type function of a page root.
#include "gui/engine_state.h"

void TPage() {}
