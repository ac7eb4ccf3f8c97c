/*
 * Hands the command line to DDaxoIngest; its run result is the exit code.
 */
#include "app/gui/DDaxoIngest.h"

int main(int argc, char** argv) {
    DDaxoIngest application;
    return application.run(argc, argv);
}
