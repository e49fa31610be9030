// A module that carries Quorn's resources for the demo, whose own module
// already holds Corvale's under the same identifiers.
