// The clients' implementations that reach norvind-server: the connection of an http(s) database
// address, its document store, object storage, callable functions and the device's topic channel.
#pragma once

namespace norvind::firebase {

class RemoteServices {
public:
    // Makes them the implementations behind the clients' server addresses (FirebaseApp,
    // FirebaseFirestore, FirebaseStorage, FirebaseFunctions, FirebaseMessaging); the program's wiring
    // and the tests' set-ups call it before the app is set up.
    static void install();
};

} // namespace norvind::firebase
