// A library that the copy of the VISA stand-in needs and the loader does not
// find: its file stays outside every search path.
extern "C" __attribute__((visibility("default"))) int tk6v_gone() {
    return 0;
}
