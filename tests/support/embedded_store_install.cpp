// Every test program opens the embedded document store as the program does: its wiring installs the
// store behind the clients' embedded addresses before anything runs.
#include <docstore/embedded_firestore.h>

#include <QtGlobal>

namespace {
void installEmbeddedStore()
{
    norvind::firebase::EmbeddedFirestore::install();
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installEmbeddedStore)
