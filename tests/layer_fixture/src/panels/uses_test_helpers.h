// Test helpers used outside a test: the layer check must name this line.
#include "records/panel_store.h"
#include "testing/temp_dir.h"
