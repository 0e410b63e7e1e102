#include "app/my_designer.h"
#include "app/start_routine.h"

int main(int argc, char *argv[])
{
    return run_start_routine(argc, argv, [] { return std::make_unique<MyDesigner>(); });
}
