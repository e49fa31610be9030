// A module that carries nothing but the class-library scenario's resources.
