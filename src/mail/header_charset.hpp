// The charset a header list reads raw 8-bit header text in, taken from the
// message's body structure as the server describes it, so that the list
// row of a message reads its Subject and From as the opened message does.
#pragma once

#include <string>

#include "imap_client/session.hpp"

namespace vantaro::mail {

// The charset parameter of the first text/* leaf of a depth-first walk of
// the BODYSTRUCTURE the FETCH answer carries, as `first_text_charset` finds
// it in the parsed message (an attached message is a leaf, not walked
// into); empty when that leaf names none, when there is no text leaf, or
// when the answer carries no body structure.
std::string listed_header_charset(const imap::FetchItem& item);

}  // namespace vantaro::mail
