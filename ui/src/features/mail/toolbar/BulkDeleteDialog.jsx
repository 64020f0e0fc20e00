// Where the permanent-deletion confirmation of the ticked messages is placed.
export function BulkDeleteDialog(_props) {
  return null;
}
