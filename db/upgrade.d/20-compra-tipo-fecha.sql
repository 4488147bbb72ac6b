-- A month of one side's vouchers read as a range of dates (the cost
-- correction's lines): built in place, without stopping the saves.
ALTER TABLE compra ADD INDEX IF NOT EXISTS ix_compra_tipo_fecha (TIPO, FECHA), ALGORITHM=INPLACE, LOCK=NONE;
