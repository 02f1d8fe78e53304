// Calls the engine inside the shared object built from plugin.cpp.
#include <cstdio>
#include <initializer_list>

extern "C" int PluginEvaluate(const char* text, char* out, int size);

int main() {
  char value[64];
  for (const char* text : {"2 + 3 * 4", "'a' || 1.5", "1 / 0"}) {
    PluginEvaluate(text, value, sizeof value);
    std::printf("%s\n", value);
  }
  return 0;
}
