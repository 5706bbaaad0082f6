// Entry of the drafter program: the application on the console host.
#include "app/application.h"

int main(int argc, char** argv) {
    drafter::ConsoleHost host;
    return drafter::AppMain(argc, argv, host);
}
