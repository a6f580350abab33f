// The embedded backends' server halves, installed into the platform clients.
#include "core/backend_wiring.h"

#include "core/supabase_config.h"

#include <community/community_backend.h>
#include <dictionary/dictionary_procedures.h>
#include <docstore/embedded_firestore.h>
#include <firebase/embedded/embedded_storage.h>
#include <firebase/firebase_app.h>
#include <firebase/firestore.h>
#include <firebase/remote/remote_services.h>
#include <firebase/storage.h>
#include <supabase/procedure_registry.h>

#include <stdexcept>

namespace norvind::app {

void installServiceImplementations()
{
    docstore::EmbeddedFirestore::install();
    firebase::EmbeddedStorage::install();
    firebase::RemoteServices::install();
}

void installEmbeddedBackends()
{
    backend::dictionary::registerDictionaryProcedures(supabase::ProcedureRegistry::instance());

    // The community's rules, triggers and daily selection run in-process with the embedded store.
    static bool communityInstalled = false;
    firebase::FirebaseApp *firebaseApp = firebase::FirebaseApp::instance();
    if (!communityInstalled && firebaseApp && firebaseApp->isEmbedded()) {
        communityInstalled = true;
        // Recordings uploaded to the embedded storage are linked by its own file: addresses.
        const firebase::FirebaseStorage storage = firebase::FirebaseStorage::instance();
        backend::community::installCommunityBackend(
            firebase::FirebaseFirestore::instance(),
            []() -> supabase::SupabaseClient * {
                try {
                    return &SupabaseConfig::client();
                } catch (const std::logic_error &) {
                    return nullptr; // not set up yet
                }
            },
            [storage](const QUrl &link) { return storage.isDownloadUrl(link); },
            // A deleted account's recordings leave the storage with its poems.
            [storage](QUrl link) -> QCoro::Task<void> {
                if (!storage.isDownloadUrl(link))
                    co_return;
                QCoro::Task<> removing = storage.refFromURL(link).remove();
                co_await removing;
            });
    }
}

} // namespace norvind::app
