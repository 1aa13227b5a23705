#include "driver.h"

int OvsiftMain(int, char **) { return 0; }
