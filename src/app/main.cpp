#include "app/application.h"
#include <csignal>

int main(int argc, char** argv)
{
    // A write past a file-size limit (ulimit -f) then fails with EFBIG, which
    // every write path says and survives, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    return lk::runApplication(argc, argv);
}
