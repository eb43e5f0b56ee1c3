#include <csignal>

#include "app/ConsoleDriver.h"

using namespace velorin;

int main(int argc, char** argv)
{
    // A reader that goes away makes writes fail ("Unable to write to
    // output") instead of ending the program before its settings are saved.
    signal(SIGPIPE, SIG_IGN);
    ConsoleDriver driver;
    return driver.run(argc, argv);
}
