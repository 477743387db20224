#pragma once
// The public keys that firmware signatures are checked against: every "*.pub" file (minisign's
// public key format) in the trusted key folders.
#include <string>
#include <vector>

#include "upgrade/minisign.h"

struct TrustedKeys {
    std::vector<minisign::PublicKey> Keys;
    // Every key file found, those that could not be read or parsed included.
    std::vector<std::string> Files;

    // Signatures are required as soon as one key file lies in a trusted folder.  A damaged key
    // file counts too: an administrator who meant to require signed images gets them required,
    // not silently waived.
    bool Present() const { return !Files.empty(); }
};

// Reads the "*.pub" files (regular files or links to them) of `folders` in the order given, each
// folder's files in name order.  A folder that does not exist adds nothing.
TrustedKeys LoadTrustedKeysFrom(const std::vector<std::string>& folders);

// The keys of platform::TrustedKeyDirs(), read afresh: a key added or removed counts from the
// next upgrade on.
TrustedKeys LoadTrustedKeys();
