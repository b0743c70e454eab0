#include "app/cli/Main.h"

int main(int argc, char** argv) {
    return qelvo::app::Main(argc, argv);
}
