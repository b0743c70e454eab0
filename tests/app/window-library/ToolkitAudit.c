// A loader auditor (LD_AUDIT) for the window library's tests: the process ends at once, with
// status 86, when any Qt library is mapped into it, at start-up or by dlopen. (A stand-in named
// like a Qt library would not do: lacking Qt's versioned symbols, the loader refuses it before
// its constructor could run.)
#define _GNU_SOURCE
#include <link.h>
#include <string.h>
#include <unistd.h>

unsigned int la_version(unsigned int version) {
    (void)version;
    return LAV_CURRENT;
}

unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
    (void)lmid;
    (void)cookie;
    const char* slash = strrchr(map->l_name, '/');
    const char* name = slash != NULL ? slash + 1 : map->l_name;
    if (strncmp(name, "libQt", 5) == 0)
        _exit(86);
    return 0;
}
