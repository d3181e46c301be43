// Placeholder until the sandbox service lands.
#include <cstdio>
int main() {
  std::fputs("dezoz-idava-sandbox: not built yet\n", stderr);
  return 1;
}
