// A library that carries nothing but the file fields and one function, so that
// tk6v_embed_file_fields is checked on a file of its own besides the math library.
extern "C" __attribute__((visibility("default"))) int tk6vFieldsFixture() {
    return 1;
}
