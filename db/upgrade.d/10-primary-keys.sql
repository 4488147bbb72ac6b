-- Every table with a primary key of its own (a Galera cluster with
-- wsrep_mode=REQUIRED_PRIMARY_KEY refuses writes to one without), and the
-- table of the saves' marker rows. Running it again changes nothing.
ALTER TABLE productosfavoritos
    ADD COLUMN IF NOT EXISTS ID BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST;
CREATE TABLE IF NOT EXISTS marcas_guardado (
    ID  BIGINT NOT NULL,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;
