// Filled in by its work item.
