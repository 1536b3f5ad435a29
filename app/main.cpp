// The program quesmar.
#include "app/startup.h"
#include "platform/display.h"

int main(int argc, char** argv)
{
    // Runs first because the options set the window's size and texts.
    prepare_start(argc, argv);
    StartWindow();
    return 0;
}
