// The start-up maintenance pass, run before any request is served.
#pragma once

namespace vantaro {

// Opens the database (creating it on a first start), makes sure this
// device's identity exists and carries out the automatic deletions that
// are due. Never fails: every error is absorbed.
void auto_delete_sweep();

}  // namespace vantaro
