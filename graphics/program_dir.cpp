// The program's directory. Alone in its file: nothing else may come with it.
#include "graphics/program_dir.h"

char MyDir[PROGRAM_DIR_SIZE] = "/home/pi";
