// Not built yet: the terminal host's own issue puts the renderer here.
