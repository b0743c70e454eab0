// A library the stand-in window needs and that is never put beside it, as the window's
// toolkit is missing on a machine without it. Beside the program in its place, it is a
// library without the window's entry.
int qelvo_test_toolkit(void) {
    return 1;
}
