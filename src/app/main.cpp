#include "app/application.h"

int main(int argc, char** argv)
{
    return lk::runApplication(argc, argv);
}
