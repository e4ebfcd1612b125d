#include "archive/registry.h"
#include "newsserver/quellan.h"

int main(int argc, char** argv) {
    // The engine's units start first: the archive listers register
    // themselves and chain their exit procedure.
    orv::ArchiveListersInit();
    return orv::RunQuellan(argc, argv);
}
