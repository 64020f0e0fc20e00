// Adding the open message's sender's domain as a vendor.
// Placeholder until the message view is built.
export function addSenderAsVendor(_store) {}
