// (filled in by the change that publishes this area)
