// The executable's entry point.
#include "Runtime/Platform/Windows/PlayerWinMain.h"

int main(int argc, char** argv)
{
    return PlayerWinMain(argc, argv);
}
