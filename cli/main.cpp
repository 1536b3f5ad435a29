// vna-cli: headless use of the instrument (scripts, tests, a bench without a screen).
#include "cli/vna_cli.h"

int main(int argc, char** argv)
{
    return vna_cli(argc, argv, stdout, stderr, stdin);
}
