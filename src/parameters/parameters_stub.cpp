// Placeholder until the parameter interface lands.
