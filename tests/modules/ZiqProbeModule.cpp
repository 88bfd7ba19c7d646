// A small module loaded by the tests to find a module's own path.
extern "C" __attribute__((visibility("default"))) int ziqProbeSymbol()
{
    return 42;
}
