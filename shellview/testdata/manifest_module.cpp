// A module that carries a common controls 6 manifest as its resource 1.
