SELECT set_config('precificacao.empresa', CAST(CAST(:empresa AS numeric(4)) AS text), false)
