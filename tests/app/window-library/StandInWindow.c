// A window library whose toolkit (StandInToolkit.c) is missing: it cannot be loaded.
int qelvo_test_toolkit(void);

int qelvo_window_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return qelvo_test_toolkit();
}
