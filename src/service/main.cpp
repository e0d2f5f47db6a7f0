#include <cstdio>

int main()
{
    std::printf("dovrel_svc\n");
    return 0;
}
