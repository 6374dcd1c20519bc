// A storage header that reaches up into the screens: the layer check
// must name this line.
#include "panels/record_screen.h"
#include "storage/block_cache.h"
