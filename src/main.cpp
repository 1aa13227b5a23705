#include "driver.h"

int main(int argc, char **argv) { return OvsiftMain(argc, argv); }
