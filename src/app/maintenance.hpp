// The start-up maintenance pass, run before any request is served.
#pragma once

namespace vantaro {

// Opens the database (creating it on a first start), makes sure this
// device's identity exists, finishes the moves and deletes an earlier run
// left cut between their steps and carries out the automatic deletions
// that are due. Never fails: every error is absorbed. The desktop host runs it
// as the first job of the serial command thread (the window and the page
// start meanwhile, and the first command waits for it); the test driver
// runs it before it reads its first request.
void auto_delete_sweep();

}  // namespace vantaro
