// A language library carries resources only; this is its code.
extern "C" int KgmLangTestMarker() {
    return 1;
}
