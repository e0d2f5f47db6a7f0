#include <cstdio>

int main()
{
    std::printf("dvupdate\n");
    return 0;
}
