// The library does its work between being loaded and being unloaded; it exports nothing the
// program calls.
namespace {

struct Library {
    Library() {}
    ~Library() {}
};

Library library;

} // namespace
