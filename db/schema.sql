-- Schema of the wholesaler's database: every table, the stock procedure
-- restante_pendiente and the rows every installation needs.
--
-- Load into an empty database:
--     mariadb --no-defaults ... dbname < db/schema.sql
--
-- Conventions:
--   * InnoDB everywhere (every save is one transaction and relies on rollback).
--   * utf8mb4 with utf8mb4_spanish_ci: comparisons ignore case, "ñ" is a letter
--     of its own, names sort the Spanish way.
--   * No foreign keys: the imports empty and refill whole tables, and the
--     programs keep the references themselves.
--   * Ids, counts, quantities and stock figures are 32-bit integers.
--   * Money is DECIMAL(18,2); margins and discounts DECIMAL(9,2); the price
--     columns the programs treat as floating numbers are DOUBLE.
--   * A date that is not known (no expiry, never loaded) is NULL, never the
--     zero date.

SET NAMES utf8mb4 COLLATE utf8mb4_spanish_ci;
-- The procedure below keeps the mode it is created under; this is the mode
-- every workstation connection runs with.
SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,IGNORE_SPACE,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION';
ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Settings
-- ---------------------------------------------------------------------------

-- Numbered settings: 1 connection probe, 2 launcher caption, 5 voucher
-- counter (VALOR holds the number of the last voucher as decimal text).
CREATE TABLE parametros (
    PARAMETRO   INT          NOT NULL,
    VALOR       VARCHAR(255) NULL,
    HABILITADO  INT          NULL DEFAULT 1,
    PRIMARY KEY (PARAMETRO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Master data read by every window
-- ---------------------------------------------------------------------------

CREATE TABLE localidad (
    ID      INT         NOT NULL AUTO_INCREMENT,
    NOMBRE  VARCHAR(60) NULL,
    PRIMARY KEY (ID),
    KEY ix_localidad_nombre (NOMBRE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

CREATE TABLE categoria (
    ID      INT         NOT NULL AUTO_INCREMENT,
    NOMBRE  VARCHAR(40) NULL,
    PRIMARY KEY (ID),
    KEY ix_categoria_nombre (NOMBRE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- Warehouses; the delivery note orders its lines by NOMBRE.
CREATE TABLE deposito (
    ID         INT         NOT NULL AUTO_INCREMENT,
    NOMBRE     VARCHAR(40) NULL,
    ABREVIADA  VARCHAR(3)  NULL,
    PRIMARY KEY (ID),
    KEY ix_deposito_nombre (NOMBRE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- The four price lists; cliente.LISTAPRECIO holds one of these ids.
CREATE TABLE listaprecio (
    ID      INT         NOT NULL,
    NOMBRE  VARCHAR(50) NULL,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- Salespeople. VENTAS is the running total of sales, raised by every sale.
CREATE TABLE vendedor (
    ID          INT           NOT NULL AUTO_INCREMENT,
    NOMBRE      VARCHAR(60)   NULL,
    HABILITADO  INT           NULL DEFAULT 1,
    VENTAS      DECIMAL(18,2) NULL DEFAULT 0,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- Voucher kinds and the side on which each is booked on its counterpart's
-- account: 1 credit, 2 debit, anything else neither.
CREATE TABLE comprobante (
    ID           INT         NOT NULL,
    DESCRIPCION  VARCHAR(40) NULL,
    SENTIDO      INT         NULL,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Products and customers
-- ---------------------------------------------------------------------------

-- Products. ID is given by the program (highest + 1) or by the product
-- import, never by the database. Stock is counted in units; the UNIDAD_ /
-- RESTO_ pairs hold the same figures as whole boxes and loose units of
-- UNIDADPORCAJA. The fourth price and its percentage are optional: NULL
-- (never 0, which would sell at 0) until someone sets them.
CREATE TABLE producto (
    ID                INT           NOT NULL,
    DESCRIPCION       VARCHAR(70)   NULL,
    NOMBRE_CORTO      VARCHAR(20)   NULL,
    COSTO             DECIMAL(18,2) NULL,
    PRECIOUNO         DECIMAL(18,2) NULL,
    PRECIODOS         DECIMAL(18,2) NULL,
    PRECIOTRES        DECIMAL(18,2) NULL,
    PRECIOCUATRO      DOUBLE        NULL DEFAULT NULL,
    PORCENTAJEUNO     DECIMAL(9,0)  NULL,
    PORCENTAJEDOS     DECIMAL(9,0)  NULL,
    PORCENTAJETRES    DECIMAL(9,0)  NULL,
    PORCENTAJECUATRO  DOUBLE        NULL DEFAULT NULL,
    TILDE1            INT           NULL DEFAULT 1,
    TILDE2            INT           NULL DEFAULT 1,
    TILDE3            INT           NULL DEFAULT 1,
    TILDE4            INT           NULL DEFAULT 1,
    STOCKACTUAL       INT           NULL DEFAULT 0,
    STOCKMINIMO       INT           NULL DEFAULT 0,
    STOCKMAXIMO       INT           NULL DEFAULT 0,
    UNIDADPORCAJA     INT           NULL DEFAULT 1,
    UNIDAD_ACTUAL     INT           NULL DEFAULT 0,
    RESTO_ACTUAL      INT           NULL DEFAULT 0,
    UNIDAD_MINIMO     INT           NULL DEFAULT 0,
    RESTO_MINIMO      INT           NULL DEFAULT 0,
    UNIDAD_MAXIMO     INT           NULL DEFAULT 0,
    RESTO_MAXIMO      INT           NULL DEFAULT 0,
    CANTIDAD_VENTA    INT           NULL DEFAULT 1,
    FRACCIONAMIENTO1  INT           NULL DEFAULT 0,
    FRACCIONAMIENTO2  INT           NULL DEFAULT 0,
    FRACCIONAMIENTO3  INT           NULL DEFAULT 0,
    FRACCIONAMIENTO4  INT           NULL DEFAULT 0,
    FRACCIONAMIENTO5  INT           NULL DEFAULT 0,
    FRAC              VARCHAR(8)    NULL DEFAULT '',
    OFERTA            INT           NULL DEFAULT 0,
    PRECIO_OFERTA     DOUBLE        NULL,
    PRECIO_BULTO      INT           NULL DEFAULT 0,
    CATEGORIA         INT           NULL,
    DEPOSITOUNO       INT           NULL,
    DEPOSITODOS       INT           NULL,
    DEPOSITOTRES      INT           NULL,
    PROVEEDORUNO      INT           NULL,
    PROVEEDORDOS      INT           NULL,
    PROVEEDORTRES     INT           NULL,
    CAJAS             INT           NULL DEFAULT 0,
    UNIDADES          INT           NULL DEFAULT 0,
    PESO              DOUBLE        NULL,
    TAMANIO           DOUBLE        NULL,
    FEC_VENCIMIENTO   DATETIME      NULL DEFAULT NULL,
    FECHA_ALTA        DATE          NULL DEFAULT NULL,
    ESTADO            INT           NULL DEFAULT 1,
    HABILITADO        INT           NULL DEFAULT 1,
    PRIMARY KEY (ID),
    KEY ix_producto_descripcion (DESCRIPCION),
    -- The product lists of the sale and purchase windows read every active
    -- product by description: with every column they read in the index,
    -- the server reads them in order from it, without a sort and without
    -- going back to the rows (about ten times faster over 50,000
    -- products). Its first two columns serve the look-ups by state too.
    KEY ix_producto_lista (ESTADO, HABILITADO, DESCRIPCION, OFERTA, PRECIOUNO, PRECIODOS, PRECIOTRES,
                           PRECIOCUATRO, PRECIO_OFERTA, CANTIDAD_VENTA, STOCKACTUAL, UNIDADPORCAJA, COSTO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- Customers. ID comes with the imported rows, never from the database.
-- SALDOCUENTA is what the customer owes.
CREATE TABLE cliente (
    ID             INT           NOT NULL,
    NOMBRE         VARCHAR(40)   NULL,
    DIRECCION      VARCHAR(60)   NULL,
    CUIT           VARCHAR(15)   NULL,
    TELEFONO       VARCHAR(10)   NULL,
    CELULAR        VARCHAR(20)   NULL,
    MAIL           VARCHAR(100)  NULL,
    LOCALIDAD      INT           NULL,
    LISTAPRECIO    INT           NULL DEFAULT 1,
    VENDEDOR       INT           NULL DEFAULT 1,
    GANANCIA       DECIMAL(9,2)  NULL DEFAULT 0,
    SALDOCUENTA    DECIMAL(18,2) NULL DEFAULT 0,
    ORDEN_REPARTO  VARCHAR(5)    NULL,
    ESTADO         INT           NULL DEFAULT 1,
    HABILITADO     INT           NULL DEFAULT 1,
    USUARIO        VARCHAR(60)   NULL,
    CONTRASENIA    VARCHAR(50)   NULL,
    IDTELEFONO     VARCHAR(60)   NULL,
    IDFIREBASE     VARCHAR(1000) NULL,
    PRIMARY KEY (ID),
    KEY ix_cliente_nombre (NOMBRE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- The products each customer has bought. The pairs are not unique on
-- purpose: the sale inserts a pair whenever the customer's favourites list
-- (active and enabled products only) does not show it, and a duplicate pair
-- must never make a sale fail. The row's own ID is its primary key (a
-- Galera cluster refuses tables without one).
CREATE TABLE productosfavoritos (
    ID          BIGINT NOT NULL AUTO_INCREMENT,
    IDPRODUCTO  INT NOT NULL,
    IDCLIENTE   INT NOT NULL,
    PRIMARY KEY (ID),
    KEY ix_favoritos_cliente (IDCLIENTE, IDPRODUCTO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Suppliers, their price lists and the product links
-- ---------------------------------------------------------------------------

-- Suppliers, with the column layout of their price spreadsheets (1-based
-- column numbers; COLUMNA_BULTO 0 or NULL: no box-quantity column).
-- SALDOPROVEEDOR is what is owed to the supplier.
CREATE TABLE proveedor (
    ID                    INT           NOT NULL AUTO_INCREMENT,
    NOMBRE                VARCHAR(60)   NULL,
    SALDOPROVEEDOR        DECIMAL(18,2) NULL DEFAULT 0,
    LOCALIDAD             INT           NULL,
    HABILITADO            INT           NULL DEFAULT 1,
    COLUMNA_CODIGO        INT           NULL,
    COLUMNA_PRECIO        INT           NULL,
    COLUMNA_DESCRIPCION   INT           NULL,
    COLUMNA_BULTO         INT           NULL,
    FILA_DESDE            INT           NULL,
    ULTIMA_ACTUALIZACION  DATETIME      NULL DEFAULT NULL,
    COLOR                 INT           NULL,
    TELEFONO              VARCHAR(20)   NULL,
    PRIMARY KEY (ID),
    KEY ix_proveedor_nombre (NOMBRE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- A supplier's own price-list lines. ID is numbered by the database.
CREATE TABLE productosdelproveedor (
    ID              INT          NOT NULL AUTO_INCREMENT,
    IDPROVEEDOR     INT          NULL,
    DESCRIPCION     VARCHAR(120) NULL,
    CODIGO          VARCHAR(20)  NULL,
    CODIGO_FACTURA  VARCHAR(10)  NULL,
    PRECIO_VENTA    DOUBLE       NULL,
    CANTIDAD_BULTO  VARCHAR(10)  NULL,
    ESTADO          INT          NULL DEFAULT 1,
    PRIMARY KEY (ID),
    KEY ix_pdp_proveedor_codigo (IDPROVEEDOR, CODIGO),
    KEY ix_pdp_codigo_factura (CODIGO_FACTURA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- The link of a product to a supplier that sells it, with the supplier's
-- list line (ID_PROD_PROVEEDOR, 0 or NULL for none) and the main-supplier
-- flag (at most one link per product has PRINCIPAL 1).
CREATE TABLE productosproveedor (
    IDPRODUCTO         INT          NOT NULL,
    IDPROVEEDOR        INT          NOT NULL,
    ID_PROD_PROVEEDOR  INT          NULL,
    COD_PRODUCTO_PROV  VARCHAR(20)  NULL,
    PRECIO_BULTO       INT          NULL,
    PRINCIPAL          INT          NULL DEFAULT 0,
    PRIMARY KEY (IDPRODUCTO, IDPROVEEDOR),
    KEY ix_pp_proveedor_codigo (IDPROVEEDOR, COD_PRODUCTO_PROV),
    KEY ix_pp_linea (ID_PROD_PROVEEDOR)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Vouchers, lines, payments, cash and the stock journal
-- ---------------------------------------------------------------------------

-- Every voucher, sales and purchases alike. ID comes from the voucher counter
-- (parametros row 5), never from the database; FECHA from the server's clock.
-- TIPO 1 customer side, 2 supplier side; COMPROBANTE 1 purchase invoice,
-- 2 sale, 3 payment received, 5 payment made, 7 supplier order.
CREATE TABLE compra (
    ID           INT           NOT NULL,
    FECHA        DATETIME      NULL DEFAULT CURRENT_TIMESTAMP,
    TIPO         INT           NULL,
    COMPROBANTE  INT           NULL,
    IDPROVEEDOR  INT           NULL,
    TOTAL        DECIMAL(18,2) NULL DEFAULT 0,
    SALDO        DECIMAL(18,2) NULL DEFAULT 0,
    MARGEN       DECIMAL(9,2)  NULL DEFAULT 0,
    MENSAJE      VARCHAR(250)  NULL,
    PAGADO       VARCHAR(5)    NULL,
    ARCHIVO      INT           NULL DEFAULT 0,
    IDVENDEDOR   INT           NULL,
    ID_CAJA      INT           NULL,
    PRIMARY KEY (ID),
    KEY ix_compra_fecha (FECHA),
    -- A month of one side's vouchers as a range (the cost correction).
    KEY ix_compra_tipo_fecha (TIPO, FECHA),
    -- With TOTAL the balance repairs read a counterpart's vouchers from the
    -- index alone (about 8 times faster over a million vouchers).
    KEY ix_compra_contraparte (IDPROVEEDOR, TIPO, COMPROBANTE, TOTAL)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- Voucher lines, one per voucher and product. CANTIDAD_RESTANTE is, on a
-- purchase line, the part of the batch not sold yet (lowered by
-- restante_pendiente); FEC_VENCIMIENTO the batch's expiry (NULL: none).
CREATE TABLE productocompra (
    IDCOMPRA           INT           NOT NULL,
    PRODUCTOID         INT           NOT NULL,
    RENGLON            INT           NULL,
    CANTIDAD           INT           NULL,
    CANTIDAD_ORIGINAL  INT           NULL,
    PRECIO             DECIMAL(18,2) NULL,
    PRECIOSINGANANCIA  DECIMAL(18,2) NULL,
    DESCUENTO          DECIMAL(9,2)  NULL DEFAULT 0,
    APLICA_DESCUENTO   INT           NULL DEFAULT 0,
    COMENTARIO         VARCHAR(100)  NULL,
    ACTUALIZA_STOCK    INT           NULL,
    COSTO_PRODUCTO     DOUBLE        NULL,
    FEC_VENCIMIENTO    DATE          NULL DEFAULT NULL,
    CANTIDAD_RESTANTE  INT           NULL,
    PRIMARY KEY (IDCOMPRA, PRODUCTOID),
    KEY ix_pc_producto_restante (PRODUCTOID, CANTIDAD_RESTANTE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- Links an invoice or sale to the payment voucher that settled it.
CREATE TABLE pagos (
    ID_FACTURA  INT NOT NULL,
    ID_PAGO     INT NOT NULL,
    PRIMARY KEY (ID_FACTURA, ID_PAGO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- The cash ledger. TIPO_OPERACION 1, 4 and 6 are money in; 2, 3 and 5 money
-- out. TOTAL_DINERO is the cash total before the entry.
CREATE TABLE caja (
    ID              INT           NOT NULL AUTO_INCREMENT,
    TIPO_OPERACION  INT           NULL,
    NOMBRE          VARCHAR(60)   NULL,
    IMPORTE         DECIMAL(18,2) NULL,
    FECHA           DATE          NULL,
    NRO_OPERACION   INT           NULL,
    TOTAL_DINERO    DECIMAL(18,2) NULL,
    PRIMARY KEY (ID),
    KEY ix_caja_tipo (TIPO_OPERACION, IMPORTE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- >>> cash sums (db/cash_sums.sh runs this block again on an existing database)
-- The two group sums of caja in one row, kept by the triggers below, so that
-- a save reads the cash total without summing the whole ledger: ENTRADAS the
-- money in (TIPO_OPERACION 1, 4, 6), SALIDAS the money out (2, 3, 5); a NULL
-- amount counts as nothing. The cash total is ENTRADAS - SALIDAS.
CREATE TABLE IF NOT EXISTS caja_sumas (
    ID        INT           NOT NULL,
    ENTRADAS  DECIMAL(20,2) NOT NULL DEFAULT 0,
    SALIDAS   DECIMAL(20,2) NOT NULL DEFAULT 0,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;
INSERT IGNORE INTO caja_sumas (ID, ENTRADAS, SALIDAS) VALUES (1, 0, 0);

DROP TRIGGER IF EXISTS caja_sumas_alta;
CREATE TRIGGER caja_sumas_alta AFTER INSERT ON caja FOR EACH ROW
    UPDATE caja_sumas SET
        ENTRADAS = ENTRADAS + IF(NEW.TIPO_OPERACION IN (1, 4, 6), IFNULL(NEW.IMPORTE, 0), 0),
        SALIDAS = SALIDAS + IF(NEW.TIPO_OPERACION IN (2, 3, 5), IFNULL(NEW.IMPORTE, 0), 0)
    WHERE ID = 1;

-- An update may change the type, the amount or both: the old row's part
-- goes out and the new row's comes in.
DROP TRIGGER IF EXISTS caja_sumas_cambio;
CREATE TRIGGER caja_sumas_cambio AFTER UPDATE ON caja FOR EACH ROW
    UPDATE caja_sumas SET
        ENTRADAS = ENTRADAS + IF(NEW.TIPO_OPERACION IN (1, 4, 6), IFNULL(NEW.IMPORTE, 0), 0)
                            - IF(OLD.TIPO_OPERACION IN (1, 4, 6), IFNULL(OLD.IMPORTE, 0), 0),
        SALIDAS = SALIDAS + IF(NEW.TIPO_OPERACION IN (2, 3, 5), IFNULL(NEW.IMPORTE, 0), 0)
                          - IF(OLD.TIPO_OPERACION IN (2, 3, 5), IFNULL(OLD.IMPORTE, 0), 0)
    WHERE ID = 1;

DROP TRIGGER IF EXISTS caja_sumas_baja;
CREATE TRIGGER caja_sumas_baja AFTER DELETE ON caja FOR EACH ROW
    UPDATE caja_sumas SET
        ENTRADAS = ENTRADAS - IF(OLD.TIPO_OPERACION IN (1, 4, 6), IFNULL(OLD.IMPORTE, 0), 0),
        SALIDAS = SALIDAS - IF(OLD.TIPO_OPERACION IN (2, 3, 5), IFNULL(OLD.IMPORTE, 0), 0)
    WHERE ID = 1;
-- <<< cash sums

-- Cash operation numbers; the highest is the current operation.
CREATE TABLE operaciones (
    NRO_OPERACION  INT NOT NULL,
    PRIMARY KEY (NRO_OPERACION)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- The stock journal. TIPO 1 in, 2 out; COMPRAID 0 for movements without a
-- voucher. The two texts hold quantity and stock as boxes "-" units; they
-- are wide enough for any pair of 32-bit figures with their signs.
CREATE TABLE movimiento_stock (
    ID                    INT         NOT NULL AUTO_INCREMENT,
    IDPRODUCTO            INT         NULL,
    COMPRAID              INT         NULL DEFAULT 0,
    TIPO                  INT         NULL,
    PROVEEDOR_CLIENTE     VARCHAR(60) NULL,
    CANTIDAD              INT         NULL,
    STOCK                 INT         NULL,
    CANTIDAD_CAJA_UNIDAD  VARCHAR(25) NULL,
    STOCK_CAJA_UNIDAD     VARCHAR(25) NULL,
    FECHA                 DATETIME    NULL DEFAULT CURRENT_TIMESTAMP,
    ESTADO                INT         NULL DEFAULT 1,
    PRIMARY KEY (ID),
    KEY ix_movimiento_producto (IDPRODUCTO, ESTADO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Price changes
-- ---------------------------------------------------------------------------

-- The price-change log: APLICADO 0 pending, 1 closed; INFORMADO 1 means the
-- change is written into the product when the pending changes are closed.
CREATE TABLE cambioprecio (
    ID             INT           NOT NULL AUTO_INCREMENT,
    PRODUCTOID     INT           NULL,
    FECHA          DATETIME      NULL,
    PRECIO1ANT     DECIMAL(18,2) NULL,
    PRECIO1ACTUAL  DECIMAL(18,2) NULL,
    PRECIO2ANT     DECIMAL(18,2) NULL,
    PRECIO2ACTUAL  DECIMAL(18,2) NULL,
    PRECIO3ANT     DECIMAL(18,2) NULL,
    PRECIO3ACTUAL  DECIMAL(18,2) NULL,
    PRECIO4ANT     DECIMAL(18,2) NULL,
    PRECIO4ACTUAL  DECIMAL(18,2) NULL,
    COSTOACTUAL    DECIMAL(18,2) NULL,
    COSTOANT       DECIMAL(18,2) NULL,
    APLICADO       INT           NULL DEFAULT 0,
    INFORMADO      INT           NULL DEFAULT 1,
    PRIMARY KEY (ID),
    KEY ix_cambioprecio_aplicado (APLICADO, INFORMADO, FECHA),
    KEY ix_cambioprecio_producto (PRODUCTOID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- One row per saved supplier price-list load.
CREATE TABLE carga_lista (
    ID                       INT      NOT NULL AUTO_INCREMENT,
    FECHA_CARGA              DATETIME NULL,
    IDPROVEEDOR              INT      NULL,
    CAMBIOS_PRECIOS_TOTALES  INT      NULL DEFAULT 0,
    CAMBIOS_PRECIOS_PROD     INT      NULL DEFAULT 0,
    PRODUCTOS_NUEVOS         INT      NULL DEFAULT 0,
    PRIMARY KEY (ID),
    KEY ix_carga_lista_proveedor (IDPROVEEDOR)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- restante_pendiente(quantity, product)
--
-- Takes a sold quantity off the unsold remainders of the product's purchase
-- batches (lines of purchase invoices, COMPROBANTE 1, with CANTIDAD_RESTANTE
-- above 0), oldest invoice first. Each batch gives at most what remains of
-- it, so no remainder goes below 0; a quantity the batches do not cover is
-- simply not taken. A quantity of 0 or less, or NULL, changes nothing.
--
-- It runs inside the caller's transaction and never commits. Each batch is
-- read with a locking read just before it is lowered, so two sales of the
-- same product on two workstations take from the batches one after the
-- other. Only productocompra rows are locked, never the vouchers. It returns
-- no result set.
-- ---------------------------------------------------------------------------

DELIMITER //
CREATE PROCEDURE restante_pendiente(IN p_cantidad INT, IN p_producto INT)
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
proc: BEGIN
    DECLARE v_falta    INT DEFAULT 0;
    DECLARE v_compra   INT;
    DECLARE v_restante INT;
    DECLARE v_toma     INT;
    DECLARE v_fin      INT DEFAULT 0;
    -- Candidate batches, oldest first; their remainders are read again under
    -- lock below, so this list only gives the order.
    DECLARE c_lotes CURSOR FOR
        SELECT pc.IDCOMPRA
          FROM productocompra pc
          JOIN compra c ON c.ID = pc.IDCOMPRA
         WHERE pc.PRODUCTOID = p_producto
           AND pc.CANTIDAD_RESTANTE > 0
           AND c.COMPROBANTE = 1
         ORDER BY c.FECHA, pc.IDCOMPRA;
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_fin = 1;

    IF p_cantidad IS NULL OR p_cantidad <= 0 OR p_producto IS NULL THEN
        LEAVE proc;
    END IF;
    SET v_falta = p_cantidad;

    OPEN c_lotes;
    lotes: LOOP
        FETCH c_lotes INTO v_compra;
        IF v_fin = 1 THEN
            LEAVE lotes;
        END IF;

        SET v_restante = 0;
        BEGIN
            DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_restante = 0;
            SELECT CANTIDAD_RESTANTE INTO v_restante
              FROM productocompra
             WHERE IDCOMPRA = v_compra AND PRODUCTOID = p_producto
               FOR UPDATE;
        END;

        IF v_restante IS NOT NULL AND v_restante > 0 THEN
            SET v_toma = LEAST(v_restante, v_falta);
            UPDATE productocompra
               SET CANTIDAD_RESTANTE = CANTIDAD_RESTANTE - v_toma
             WHERE IDCOMPRA = v_compra AND PRODUCTOID = p_producto;
            SET v_falta = v_falta - v_toma;
            IF v_falta <= 0 THEN
                LEAVE lotes;
            END IF;
        END IF;
    END LOOP;
    CLOSE c_lotes;
END //
DELIMITER ;

-- A save that has no row of its own to check before its commit writes one
-- here first, in its transaction, and deletes it just before the COMMIT:
-- when the row is gone, the server ended that transaction and what followed
-- ran in another one, which is then not committed. Empty between saves.
CREATE TABLE marcas_guardado (
    ID  BIGINT NOT NULL,
    PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci;

-- ---------------------------------------------------------------------------
-- Rows every installation needs
-- ---------------------------------------------------------------------------

INSERT INTO parametros (PARAMETRO, VALOR, HABILITADO) VALUES
    (1, 'Prueba de conexión', 1),
    (2, 'Distribuidora El Aljibe', 1),
    (5, '0', 1);

INSERT INTO comprobante (ID, DESCRIPCION, SENTIDO) VALUES
    (1, 'Factura de compra', 1),
    (2, 'Venta', 2),
    (3, 'Pago recibido', 1),
    (5, 'Pago realizado', 2),
    (7, 'Pedido a proveedor', 0);

INSERT INTO listaprecio (ID, NOMBRE) VALUES
    (1, 'Lista 1'),
    (2, 'Lista 2'),
    (3, 'Lista 3'),
    (4, 'Lista 4');

INSERT INTO vendedor (ID, NOMBRE, HABILITADO, VENTAS) VALUES
    (1, 'Mostrador', 1, 0);
