#include <cstdio>

int main()
{
    std::printf("Glimra\n");
    return 0;
}
